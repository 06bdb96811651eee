"""The one exception class of automation errors."""


class AutomationError(Exception):
    """An automation error: its number, its description and the member that raised it.

    ``source`` is "<Class>.<Member>" of the call that failed (the class name alone for a
    failure that belongs to no member, the class name given for a failed creation).
    """

    def __init__(self, number, description, source=""):
        super().__init__(number, description, source)
        self.number = int(number)
        self.description = str(description)
        self.source = str(source)

    def __str__(self):
        where = f" in {self.source}" if self.source else ""
        return f"{self.description} (automation error {self.number}{where})"


class AutomationOverflowError(AutomationError, OverflowError):
    """Error 6, "Overflow": a number out of the range of the parameter it was given to. It is
    an AutomationError that `except OverflowError` catches too."""


def make_error(number, description, source=""):
    """The exception the runtime's error becomes."""
    kind = AutomationOverflowError if int(number) == 6 else AutomationError
    return kind(number, description, source)


# Shown as the package's own classes in tracebacks.
AutomationError.__module__ = AutomationOverflowError.__module__ = "automationpy"
