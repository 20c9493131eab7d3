/* Drop Index... */
RECONNECT;

/* Drop: IX_OLD (TIdxData) */
DROP INDEX IX_OLD;


/* Create index... */
CREATE INDEX IX_NEW ON T1(D, E);


/* Alter index (Drop, Create)... */
RECONNECT;

/* Drop: IX_A (TIdxData) */
DROP INDEX IX_A;

CREATE DESC INDEX IX_A ON T1(A);

RECONNECT;

/* Drop: IX_B (TIdxData) */
DROP INDEX IX_B;

CREATE UNIQUE INDEX IX_B ON T1(B);

ALTER INDEX IX_C INACTIVE;
