/* Create Table... */
CREATE TABLE "Order"("Qty" INTEGER,
"USER" VARCHAR(10),
MY$COL INTEGER,
"Row Count" INTEGER);
