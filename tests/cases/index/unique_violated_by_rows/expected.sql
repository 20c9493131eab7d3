/* Alter index (Drop, Create)... */
RECONNECT;

/* Drop: IX_B (TIdxData) */
DROP INDEX IX_B;

CREATE UNIQUE INDEX IX_B ON T1(B);
