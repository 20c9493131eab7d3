comment on database is 'Old books';
