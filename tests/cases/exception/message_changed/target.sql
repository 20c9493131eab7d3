create exception E_MSG 'old text';
create exception E_OLD 'gone';
create exception E_CASE 'not found';
