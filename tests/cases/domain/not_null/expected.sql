Update Rdb$Fields set Rdb$Null_Flag = 1
where Rdb$Field_Name='D_ID';
