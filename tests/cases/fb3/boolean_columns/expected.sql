/* Create Table... */
CREATE TABLE N(ID INTEGER NOT NULL);



/* Create Primary Key... */
ALTER TABLE N ADD PRIMARY KEY (ID);
