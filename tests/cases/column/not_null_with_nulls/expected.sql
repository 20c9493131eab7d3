/* Alter Field (Null / Not Null)... */
