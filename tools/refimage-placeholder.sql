/* A small stand-in for the reference database, used by the build while the
   reference script data/zem_ref.sql is missing. */
CREATE DOMAIN D_ID AS BIGINT NOT NULL;
CREATE DOMAIN D_TEN AS VARCHAR(100);
CREATE GENERATOR G_ID;
CREATE TABLE DM (
  ID D_ID,
  MA VARCHAR(20) NOT NULL,
  TEN D_TEN,
  CONSTRAINT PK_DM PRIMARY KEY (ID)
);
CREATE INDEX IX_DM_MA ON DM (MA);
COMMIT;
