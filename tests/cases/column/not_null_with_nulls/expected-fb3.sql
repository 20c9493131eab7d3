/* Not changed: ACCOUNT.CODE stays without NOT NULL: 1 row holds NULL in it */
