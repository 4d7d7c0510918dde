// Placeholder: the terminal front end fills this in.
