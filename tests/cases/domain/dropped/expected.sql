/* Drop domains... */
/* Drop: D_OLD (TDmnData) */
DROP DOMAIN D_OLD;
