/* Not changed: T.NAME added without NOT NULL: 1 row would hold NULL in it */
ALTER TABLE T ADD NAME VARCHAR(10);
