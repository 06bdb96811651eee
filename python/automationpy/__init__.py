"""The automation runtime from Python: every registered class by name.

    >>> import automationpy
    >>> c = automationpy.Dispatch("Telvane.Connect")
    >>> c.LoadOrvex()
    >>> ok, serr = c.SetEpoch("1 Jan 2027 00:00:00.00", "")

Members are reached by name without regard to letter case. A call of a member whose C++
function has by-reference parameters returns a tuple: its result, then the final value of
each by-reference argument in parameter order (a member without a result gives those values
alone: one value, or a tuple of several). Automation errors raise AutomationError.
"""

import weakref

from ._error import AutomationError, AutomationOverflowError
from ._automationpy import (  # noqa: F401  (the package's public names)
    Collection,
    CreateObject,
    GetActiveObject,
    GetObject,
    Member,
    Missing,
    MissingType,
    Object,
    call,
    class_name,
    get_property,
    max_callback_nesting,
    members,
    put_property,
    register_class,
    to_automation,
    unregister_class,
)
from . import _automationpy

__all__ = [
    "AutomationError", "AutomationOverflowError", "Collection", "CreateObject", "Dispatch", "DispatchWithEvents",
    "GetActiveObject", "GetObject",
    "Missing", "Object", "WithEvents", "call", "class_name", "get_property", "max_callback_nesting", "members",
    "put_property", "register_class", "to_automation", "unregister_class",
]


def Dispatch(obj):
    """An automation object: created by its "Library.Class" name, or the object itself."""
    if isinstance(obj, str):
        return CreateObject(obj)
    if isinstance(obj, Object):
        return obj
    raise TypeError(f"Dispatch takes a class name or an automation object, not {type(obj).__name__}")


def _handler_method(handler, event):
    """The handler's method for an event: On<Event>, or the event's own name when it
    already starts with "On" (Waypoint's OnStation); letter case does not matter."""
    wanted = {("on" + event).lower()}
    if event.lower().startswith("on"):
        wanted.add(event.lower())
    for name in dir(type(handler)):
        if name.lower() in wanted:
            return getattr(handler, name)
    return None


def _connect(obj, handler):
    """Connects handler's On<Event> methods to the events obj raises, while handler lives."""
    handler_ref = weakref.ref(handler)

    def sink(event, args):
        target = handler_ref()
        if target is None:
            return
        method = _handler_method(target, event)
        if method is not None:
            method(*args)

    cookie = _automationpy._advise(obj, sink)
    weakref.finalize(handler, _automationpy._unadvise, obj, cookie)


def WithEvents(obj, handler_class):
    """Connects a new handler_class() to obj's events and returns the handler. Events reach
    it while the returned handler lives."""
    obj = Dispatch(obj)
    handler = handler_class()
    _connect(obj, handler)
    return handler


class _EventsObject:
    """The object side of DispatchWithEvents: names the automation object has go to it."""

    def __getattr__(self, name):
        return getattr(object.__getattribute__(self, "_dispatch_"), name)

    def __setattr__(self, name, value):
        target = self.__dict__.get("_dispatch_")
        if target is not None and any(m["name"].lower() == name.lower() for m in members(target)):
            setattr(target, name, value)
        else:
            object.__setattr__(self, name, value)

    def __getitem__(self, key):
        return self._dispatch_[key]

    def __call__(self, *args):
        return self._dispatch_(*args)


def DispatchWithEvents(obj, handler_class):
    """The object (created by name, or given) with handler_class's On<Event> methods
    connected to its events. The result is both: an instance of handler_class whose other
    attributes are the automation object's members. Events reach it while it lives."""
    target = Dispatch(obj)
    combined = type(handler_class.__name__, (handler_class, _EventsObject), {})
    instance = combined.__new__(combined)
    object.__setattr__(instance, "_dispatch_", target)
    handler_class.__init__(instance)
    _connect(target, instance)
    return instance
