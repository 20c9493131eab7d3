insert into dmpb (id) values (2);
