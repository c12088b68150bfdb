#!/usr/bin/python3
"""instant_save.py's class blocks: each class's saved data written and read
back by field from its layout table, at the sizes the game writes, beside a
record whose class has no layout.

  instant_save_test.py TABLEDIR
"""
import copy
import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import instant_save  # noqa: E402

TABLEDIR = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "drel", "tables")

NONE = 0xFFFFFFFF
SHOT = {"active": 1, "bounces": 2, "pierce left": 0, "lifetime left": 28.5, "fuse left": 0.0, "shooter": 0x10001,
        "target": NONE, "inner blower": NONE, "outer blower": NONE,
        "contact": [0x10002, 0, NONE, 1.0, 2.0, 0.5, 0.0, 0.0, 1.0, 0], "land pending": 0, "bounce sound": 1}
FAN = {"enabled": 1, "shape": 1, "radius": 1.5, "length": 6.0, "strength": 8.0, "flags": 1}
APPLE = {"picked": 1}
DOOR = {"open": 1, "stay open": 0, "spare": -3, "radius": 6.0, "locked": 1}
LAVA = {"kind": 530, "damage": 5, "interval": 1.0, "last damage": 2.25}
GRUNT = {"type row": 202, "ready": 1, "turning enabled": 1, "move mode": 2, "strafe": -1, "desired heading": 1.5,
         "idle state": -1, "time since hurt": 100.0, "jump vertical speed": 0.0, "launch pending": 0,
         "jump horizontal speed": 0.0, "turning now": 1, "tumble time": 0.0, "dead": 0, "held object": NONE,
         "small cylinder": 0, "head exploded": 0, "pending action animation": -1, "children fading": 0.0,
         "children alpha": 1.0, "fading": 0, "alpha": 1.0, "cliff check": 0, "alerted": 1, "shot cooldown": 0.5,
         "pen enabled": 1, "pen centre": [0.0, 26.0, 0.5], "pen radius": 10.0, "species state": -1,
         "move target": [3.0, 17.0, 0.5], "species value": 0.0, "turret": 0, "side": -1.0, "weak-spot cycle": 2.0,
         "re-plan time": 1.25, "species values": [0.0, 0.0], "last position": [5.0, 17.5, 0.25],
         "species counter": 0, "last probe time": 80.5, "bounce sound": -1}
HIVE = {"spawned type": 7777, "name": "hive", "parameters": [0x40A00000, 0, 0, 0x10001], "parent": NONE,
        "delay": 2.0, "queued": 3, "countdown": 0.5, "adopt children": 0, "offset": [0.0, 0.0, 2.0], "shut off": 0,
        "reach": 2.0}
HEAT = {"lifetime": 1.5, "minimum damage": 5, "maximum damage": 10, "interval": 0.5, "last damage time": 0.625,
        "radius": 2.0, "damage type": 2}
GUN = {"state": 1, "range": 30.0, "half arc": 0.5, "yaw": -0.25, "pitch": 0.125, "scan speed": 0.75,
       "scan direction": -1, "eye pending": 0, "gun slot": 1}
ORB = {"home": [1.0, 2.0, 3.0], "wander radius": 6.0, "wander time": 4.0, "speed": 2.0, "spin rate": 2.0,
       "look-ahead": 3.5, "fire time": 3.0, "wander target": [2.0, 1.0, 3.5], "blocked": 0, "state": 2,
       "state start": 10.5, "spare": 0, "last probe": 9.5}
HUM = {"minimum interval": 1.0, "maximum interval": 4.0, "play value": 0.5, "volume": 0.75, "next play": 2.5}


class ClassBlocks(unittest.TestCase):
    def setUp(self):
        self.layout = instant_save.Layout(TABLEDIR)
        with open(os.path.join(HERE, "golden.json"), encoding="utf-8") as f:
            self.state = json.load(f)
        self.crate = self.state["game"]["objects"][0]

    def object(self, name, handle, type_, class_id, data):
        g = copy.deepcopy(self.crate)
        g["name"], g["handle"], g["table"] = name, handle, None
        g["record"]["type"], g["record"]["flags"] = type_, 0x400 | class_id
        g["record"]["class data"] = data
        return g

    def size_with(self, *objects):
        state = copy.deepcopy(self.state)
        state["game"]["objects"] += objects
        return len(instant_save.write(state, self.layout))

    def test_blocks_by_class_round_trip(self):
        self.state["game"]["objects"] += [self.object("grenade", 0x10003, 405, 5, SHOT),
                                          self.object("fan", 0x10004, 500, 9, FAN),
                                          self.object("apple", 0x10005, 313, 6, APPLE),
                                          self.object("door", 0x10006, 700, 17, DOOR),
                                          self.object("lava", 0x10007, 530, 8, LAVA),
                                          self.object("grunt", 0x10008, 202, 4, GRUNT),
                                          self.object("hive", 0x10009, 540, 14, HIVE),
                                          self.object("heat", 0x1000A, 650, 18, HEAT),
                                          self.object("gun", 0x1000B, 230, 19, GUN),
                                          self.object("orb", 0x1000C, 240, 13, ORB),
                                          self.object("hum", 0x1000D, 1101, 23, HUM)]
        back = instant_save.read(instant_save.write(self.state, self.layout), self.layout)
        objects = back["game"]["objects"]
        self.assertEqual(objects[1]["record"]["class data"], SHOT)
        self.assertEqual(objects[2]["record"]["class data"], FAN)
        self.assertEqual(objects[3]["record"]["class data"], APPLE)
        self.assertEqual(objects[4]["record"]["class data"], DOOR)
        self.assertEqual(objects[5]["record"]["class data"], LAVA)
        self.assertEqual(objects[6]["record"]["class data"], GRUNT)
        for i, data in enumerate([HIVE, HEAT, GUN, ORB, HUM]):
            self.assertEqual(objects[7 + i]["record"]["class data"], data)
        self.assertNotIn("class data", objects[0]["record"])   # class 33 has no layout
        # The blocks' sizes, against the same objects of class 0.
        for type_, class_id, data, size in [(405, 5, SHOT, 84), (500, 9, FAN, 24), (313, 6, APPLE, 4),
                                             (700, 17, DOOR, 20), (530, 8, LAVA, 16), (202, 4, GRUNT, 188),
                                             (540, 14, HIVE, 61 + 4), (650, 18, HEAT, 28), (230, 19, GUN, 36),
                                             (240, 13, ORB, 68), (1101, 23, HUM, 20)]:
            with_data = self.size_with(self.object("x", 0x10003, type_, class_id, data))
            self.assertEqual(with_data - self.size_with(self.object("x", 0x10003, type_, 0, None)), size)

    def test_a_spawner_name_ends_within_its_sixteen_bytes(self):
        self.state["game"]["objects"].append(self.object("hive", 0x10003, 540, 14, dict(HIVE, name="x" * 15)))
        data = instant_save.write(self.state, self.layout)
        self.assertEqual(instant_save.read(data, self.layout)["game"]["objects"][1]["record"]["class data"]["name"],
                         "x" * 15)
        long = data.replace(b"x" * 15 + b"\0", b"x" * 16 + b"\0")
        with self.assertRaises(ValueError):
            instant_save.read(long, self.layout)

    def test_bytes_by_type_override_the_layout(self):
        self.state["game"]["objects"].append(self.object("odd", 0x10003, 405, 5, "c0ffee00"))
        data = instant_save.write(self.state, self.layout)
        back = instant_save.read(data, self.layout, {405: 4})
        self.assertEqual(back["game"]["objects"][1]["record"]["class data"], "c0ffee00")
        with self.assertRaises(ValueError):   # as a projectile it runs past the end
            instant_save.read(data, self.layout)


def inventory(slots, items):
    inv = {"HUD object handle": 0x10010, "selector handle": -1, "visible": 1, "slot count": slots,
           "current index": 1, "stacking": 1, "compact": int(slots == 8)}
    inv["slots"] = [{"item type": t, "count": n, "mark": m, "icon handle": h} for t, n, m, h in items]
    inv["slots"] += [{"item type": 0, "count": 0, "mark": 0, "icon handle": -1}] * (slots - len(items))
    return inv


class InventoryBlocks(unittest.TestCase):
    def test_both_shapes_round_trip_at_their_sizes(self):
        for slots, items in [(8, [(317, 10, 0, 0x10011), (321, -1, 1, 0x20012)]), (7, [(399, -1, 1, -1)])]:
            inv = inventory(slots, items)
            data = instant_save.write_inventory(inv)
            self.assertEqual(len(data), 28 + 16 * slots)
            self.assertEqual(instant_save.read_inventory(data), inv)

    def test_truncations_and_a_count_past_the_bytes_are_refused(self):
        data = instant_save.write_inventory(inventory(8, [(317, 5, 0, 0x10011)]))
        for n in (0, 27, 28, len(data) - 1):
            with self.assertRaises(ValueError):
                instant_save.read_inventory(data[:n])
        with self.assertRaises(ValueError):
            instant_save.read_inventory(data[:12] + (9).to_bytes(4, "little") + data[16:])


if __name__ == "__main__":
    unittest.main()
