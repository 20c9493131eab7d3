create role r_dev;
