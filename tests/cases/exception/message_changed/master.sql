create exception E_MSG 'It''s done';
create exception E_NEW 'New';
create exception E_CASE 'Not found';
