/* Drop Index... */
RECONNECT;

/* Drop: IX_OLD_NAME (TIdxData) */
DROP INDEX IX_OLD_NAME;


RECONNECT;

/* Drop tables... */
DROP TABLE OLD_STUFF;
