RECONNECT;

/* Drop tables... */
DROP TABLE OLD_STUFF;
