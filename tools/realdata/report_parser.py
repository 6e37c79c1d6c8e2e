"""Reads the program's console output back into finds."""

import re
from dataclasses import dataclass, field

from kinds import KIND_LINES


@dataclass
class ReportedFind:
    kind: str
    kind_line: str
    size: int = None
    start: int = None
    saved_as: str = None  # the name the program announced
    saved_path: str = None  # where that file was found, once its bytes are checked
    messages: list = field(default_factory=list)  # failure messages printed while saving


_KIND = "|".join(re.escape(line) for line in sorted(KIND_LINES, key=len, reverse=True))
_EVENTS = re.compile(
    rf"\n(?P<kind>{_KIND})\n"
    r"|Размер: (?P<size>-?\d+) \("
    r"|Смещение от начала файла: (?P<start>-?\d+) \("
    r"|Пишем в файл: (?P<saved>[^\n]*)\n"
    r"|(?P<failure>Ошибка чтения|Ошибка записи|критическая ошибка|Не могу открыть файл[^\n]*)"
)


def parse(output):
    """The finds in the order reported. A find whose report stopped before its size line (an XM
    whose walk fell short) keeps size and start None."""
    finds = []
    for event in _EVENTS.finditer(output):
        if event["kind"]:
            finds.append(ReportedFind(KIND_LINES[event["kind"]], event["kind"]))
        elif not finds:
            continue
        elif event["size"] is not None:
            finds[-1].size = int(event["size"])
        elif event["start"] is not None:
            finds[-1].start = int(event["start"])
        elif event["saved"] is not None:
            finds[-1].saved_as = event["saved"]
        elif event["failure"]:
            finds[-1].messages.append(event["failure"])
    return finds
