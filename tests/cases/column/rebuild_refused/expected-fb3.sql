/* Not changed: PARTY.NAME stays VARCHAR(100) instead of VARCHAR(20): 2 values of 3 rows do not fit VARCHAR(20) (for example the row ID=1) */
/* Not changed: PARTY.ADDR stays D_ADDR instead of D_ADDR_SHORT: 1 value of 3 rows does not fit D_ADDR_SHORT (for example the row ID=1) */
/* Not changed: PARTY.QTY stays INTEGER instead of SMALLINT: 2 values of 3 rows do not fit SMALLINT (for example the row ID=1) */
/* Not changed: PARTY.AMOUNT stays NUMERIC(9,3) instead of NUMERIC(9,2): 2 values of 3 rows do not fit NUMERIC(9,2) (for example the row ID=1) */
/* Not changed: PARTY.NOTE stays BLOB SUB_TYPE 1 instead of VARCHAR(20): 1 value of 3 rows does not fit VARCHAR(20) (for example the row ID=1) */
/* Not changed: PARTY.RATE stays without NOT NULL: 1 row holds NULL in it */
/* Not changed: PARTY.CODE stays SMALLINT instead of VARCHAR(2): 1 value of 3 rows does not fit VARCHAR(2) (for example the row ID=1) */
