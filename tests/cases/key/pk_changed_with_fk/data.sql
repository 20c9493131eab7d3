select count(*) * 100 + sum(CUST_ID) from ORDERS
