alter database set linger to 600;
