create table keep (id integer);
create table "Order" ("Qty" integer, "USER" varchar(10), my$col integer, "Row Count" integer);
