/* Drop Exception... */
/* Drop: E_OLD (TExcData) */
DROP EXCEPTION E_OLD;


/* Create Exception... */
CREATE EXCEPTION E_NEW 'New';


/* Alter Exception... */
ALTER EXCEPTION E_CASE 'Not found';

ALTER EXCEPTION E_MSG 'It''s done';
