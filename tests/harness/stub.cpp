// keeps the harness library non-empty before its first source arrives
