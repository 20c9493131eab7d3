comment on database is 'The books of 2026';
