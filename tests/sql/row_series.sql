/* A series of image rows, AUTOID {FIRST} to {LAST}, each with a path of its
   own that begins with the default search text; FixtureDatabase::TRowSeries
   fills in the numbers and the folder. */
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE I INTEGER = {FIRST};
BEGIN
  WHILE (I <= {LAST}) DO BEGIN
    INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE)
      VALUES ({CLIENT} + MOD(:I, {CLIENTS}), MOD(:I, {CHARTS}), :I, '+\immagini\{FOLDER}\' || :I || '.jpg');
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
