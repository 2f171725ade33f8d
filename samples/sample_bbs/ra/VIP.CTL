John Doe
