alter database set linger to 30;
