/* Run after patient_schema.sql, before any row: a fixed-length EXTFILE, as
   some older databases have it, in the column's own place. */
ALTER TABLE IMMAGINI DROP EXTFILE;
ALTER TABLE IMMAGINI ADD EXTFILE CHAR(60);
ALTER TABLE IMMAGINI ALTER COLUMN EXTFILE POSITION 6;
COMMIT;
