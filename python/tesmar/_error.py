# tesmar.Error: the one exception the library's failures become (a module of
# its own so that the extension can raise it while the package is imported).


class Error(Exception):
    """A failure of the library, as the program reports it.

    message is the program's line, ending in ".\\n" (for example
    "invalid QVZ file.\\n"); exit_code the program's exit code for it (1..9).
    """

    def __init__(self, message, exit_code):
        super().__init__(message, exit_code)
        self.message = message
        self.exit_code = exit_code

    def __str__(self):
        return self.message.rstrip("\n")
