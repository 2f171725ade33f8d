John Doe
