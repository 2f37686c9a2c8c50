"""Opening classification of chess games in PGN."""

import enum
import os
from collections.abc import Iterable
from typing import IO, Literal, Protocol, Union

__version__: str

# A file name as os.fsencode takes it.
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# A PGN text: a str, a bytes-like object, or a file object read whole.
_Pgn = Union[str, bytes, bytearray, memoryview, IO[str], IO[bytes]]
_Assign = Literal["missing", "fill", "always", "none"]
_Match = Literal["ply", "position"]

class _Writable(Protocol):
    def write(self, data: str | bytes, /) -> object: ...

class Error(Exception):
    """A fault, with the message of kelmarix-classify."""

class Status(enum.StrEnum):
    """How a game was classified; each member equals its str value."""

    MATCHED = "matched"
    NO_CODE = "no_code"
    BAD_HEADERS = "bad_headers"
    NO_MATCH = "no_match"
    SET_UP_POSITION = "set_up_position"
    REPLAY_ERROR = "replay_error"
    NO_MOVE_ONE = "no_move_one"
    NOT_TERMINATED = "not_terminated"
    TOO_LONG = "too_long"
    VARIANT = "variant"

class Change(enum.StrEnum):
    """What a game's code tag came to; each member equals its str value."""

    NONE = "none"
    KEPT = "kept"
    CHANGED = "changed"
    ADDED = "added"

class Result:
    """The classification of one game."""

    @property
    def game(self) -> int: ...
    @property
    def status(self) -> Status: ...
    @property
    def status_text(self) -> str: ...
    @property
    def code(self) -> str: ...
    @property
    def name(self) -> str: ...
    @property
    def ply(self) -> int: ...
    @property
    def line_number(self) -> int: ...
    @property
    def entry(self) -> int: ...
    @property
    def line(self) -> str: ...
    @property
    def old_code(self) -> str: ...
    @property
    def change(self) -> Change: ...
    @property
    def white(self) -> str: ...
    @property
    def black(self) -> str: ...
    @property
    def text(self) -> str: ...
    @property
    def headers(self) -> dict[str, str]: ...
    def __repr__(self) -> str: ...

class FileRun:
    """The results of classify_file, in input order."""

    def __iter__(self) -> FileRun: ...
    def __next__(self) -> Result: ...
    @property
    def summary(self) -> dict[str, int] | None: ...

class Index:
    """An index of opening lines, shared by threads; it pickles what it was made from."""

    @staticmethod
    def from_folder(folder: _Path, hash: bool = False) -> Index: ...
    @staticmethod
    def from_master(file: _Path, extended_codes: bool = False, hash: bool = False) -> Index: ...
    @staticmethod
    def from_masters(files: Iterable[_Path], extended_codes: bool = False, hash: bool = False) -> Index: ...
    @staticmethod
    def from_text(
        text: str | bytes | bytearray | memoryview, extended_codes: bool = False, hash: bool = False
    ) -> Index: ...
    def __getstate__(self) -> tuple[str, list[bytes], bytes, bool, bool]: ...
    def __setstate__(self, state: tuple[str, list[bytes], bytes, bool, bool], /) -> None: ...
    @property
    def line_count(self) -> int: ...
    def line_text(self, line_number: int) -> str: ...
    def classify(
        self,
        pgn: _Pgn,
        assign: _Assign = "missing",
        opening: bool = True,
        ignore_line_codes: bool = False,
        code_tag: str = "ECO",
        opening_tag: str = "Opening",
        match: _Match = "ply",
        max_plies: int = 40,
        variation_tags: bool = False,
        variation_tag: str = "Variation",
        sub_variation_tag: str = "SubVariation",
    ) -> Result: ...
    def classify_all(
        self,
        pgn: _Pgn,
        assign: _Assign = "missing",
        opening: bool = True,
        ignore_line_codes: bool = False,
        code_tag: str = "ECO",
        opening_tag: str = "Opening",
        match: _Match = "ply",
        max_plies: int = 40,
        variation_tags: bool = False,
        variation_tag: str = "Variation",
        sub_variation_tag: str = "SubVariation",
    ) -> list[Result]: ...
    def classify_file(
        self,
        file: _Path | IO[str] | IO[bytes],
        jobs: int = 0,
        with_text: bool = True,
        output: _Path | _Writable | None = None,
        assign: _Assign = "missing",
        opening: bool = True,
        ignore_line_codes: bool = False,
        code_tag: str = "ECO",
        opening_tag: str = "Opening",
        match: _Match = "ply",
        max_plies: int = 40,
        variation_tags: bool = False,
        variation_tag: str = "Variation",
        sub_variation_tag: str = "SubVariation",
    ) -> FileRun: ...

def lookup(
    index: Index, moves: str, match: _Match = "ply", max_plies: int = 40, ignore_line_codes: bool = False
) -> Result: ...
def lookup_fen(index: Index, fen: str, ignore_line_codes: bool = False) -> Result: ...
