/* Not changed: T.ID stays without NOT NULL: 1 row holds NULL in it */
