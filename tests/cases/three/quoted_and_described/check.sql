SELECT ID, QTY, "Unit, Price", "My; Note" FROM "Order Line";
