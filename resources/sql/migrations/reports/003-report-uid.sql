-- Every report gets an identity of its own that outlives its row id: a report sent again after an unknown
-- outcome, or copied from a station's own store to the shop's server, is recognised and stored once.

ALTER TABLE treport ADD COLUMN uid TEXT;

UPDATE treport SET uid = lower(hex(randomblob(16))) WHERE uid IS NULL;

CREATE UNIQUE INDEX report_uid_idx ON treport (uid);
