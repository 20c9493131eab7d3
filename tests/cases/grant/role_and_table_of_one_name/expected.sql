/* Create(Add) Crant */
GRANT SELECT ON X TO U;

GRANT X TO U;
