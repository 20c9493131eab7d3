/* Create index... */
CREATE INDEX IX_UP ON T1 COMPUTED BY(upper(NAME));
