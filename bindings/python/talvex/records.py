"""The records that the controller's replies carry."""

# No postponed annotations here: the named tuples' fields keep real types, so that help()
# shows "head: bytes", not a ForwardRef.
from typing import NamedTuple


class ControllerInfo(NamedTuple):
    """The three information bytes of the identity reply ('G')."""

    info1: int
    info2: int
    info3: int


class TagMessage(NamedTuple):
    """One tag message ('C'): the 6-byte head, the flag byte and the tag data (empty for flag 0)."""

    head: bytes
    flag: int
    data: bytes


class StatCounter(NamedTuple):
    """One statistics record: a 16-bit and an 8-bit counter."""

    value16: int
    value8: int


class Statistics(NamedTuple):
    """The three statistics records of 't'."""

    stat1: StatCounter
    stat2: StatCounter
    stat3: StatCounter


class ReadParameters(NamedTuple):
    """The read parameters of 'i': five bytes, a byte pair, the bit length and the bit string."""

    params: bytes
    pair: bytes
    bit_length: int
    bits: bytes


class AlarmRules(NamedTuple):
    """The parameter byte and the two 62-byte alarm rule records of 'r'."""

    param: int
    rule1: bytes
    rule2: bytes


class ChannelMessage(NamedTuple):
    """One channel message ('C'): the reply's whole data field."""

    data: bytes


class EasMessage(NamedTuple):
    """One EAS message ('L'): the reply's whole data field."""

    data: bytes
