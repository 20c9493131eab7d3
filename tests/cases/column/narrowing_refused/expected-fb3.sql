/* Not changed: CUSTOMER.NAME stays VARCHAR(50) instead of VARCHAR(20): 1 value of 1 row does not fit VARCHAR(20) (for example row 1 in storage order) */
/* Not changed: CUSTOMER.QTY stays INTEGER instead of SMALLINT: 1 value of 1 row does not fit SMALLINT (for example row 1 in storage order) */
/* Not changed: CUSTOMER.GRP stays D_LONG instead of D_SHORT: 1 value of 1 row does not fit D_SHORT (for example row 1 in storage order) */
