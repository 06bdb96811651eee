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
