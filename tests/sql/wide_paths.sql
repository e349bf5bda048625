/* Run after patient_schema.sql: room for paths of up to 3000 bytes, for
   rewrites with very long search and replacement texts. */
ALTER TABLE IMMAGINI ALTER COLUMN EXTFILE TYPE VARCHAR(3000);
COMMIT;
