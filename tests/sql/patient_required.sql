/* Run after patient_schema.sql: EXTFILE declared not null and without a
   default, and a client code with a default value (which makes every post
   refresh its row). The table is empty, so EXTFILE can be made again as not
   null; it keeps its place among the columns. */
ALTER TABLE IMMAGINI DROP EXTFILE;
ALTER TABLE IMMAGINI ADD EXTFILE VARCHAR(255) NOT NULL;
ALTER TABLE IMMAGINI ALTER COLUMN EXTFILE POSITION 6;
ALTER TABLE IMMAGINI ALTER COLUMN CODICE_CLIENTE SET DEFAULT 0;
COMMIT;
INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) VALUES (1, 1, 1, '+\immagini\a.jpg');
INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) VALUES (2, 2, 2, '+\immagini\b.jpg');
COMMIT;
