"""The service's state: in memory, optionally loaded from and saved to a JSON file."""

import copy
import json
import os
import threading

DEFAULT_LATEST_VERSION = {
    "latest_version": "0.2.75",
    "minimum_supported_version": "0.2.0",
    "force_update": False,
    "size": 0,
    "download_url": "",
    "release_notes_url": "",
    "manifest_url": "",
    "routes_url": "",
    "full_manifest_url": "",
    "support_url": "",
    "package_type": "",
    "sha256": "",
    "message": "",
}


class ServiceState:
    def __init__(self, state_file=None):
        self.lock = threading.RLock()
        self.state_file = state_file
        self.data = {"latest_version": copy.deepcopy(DEFAULT_LATEST_VERSION)}
        if state_file and os.path.exists(state_file):
            with open(state_file, encoding="utf-8") as handle:
                self.data.update(json.load(handle))

    def save(self):
        """Writes the state file (when there is one) atomically."""
        if not self.state_file:
            return
        temporary = self.state_file + ".tmp"
        with open(temporary, "w", encoding="utf-8") as handle:
            json.dump(self.data, handle, ensure_ascii=False, indent=1)
        os.replace(temporary, self.state_file)

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.data)

    def latest_version(self):
        with self.lock:
            return copy.deepcopy(self.data["latest_version"])

    def set_latest_version(self, value):
        with self.lock:
            self.data["latest_version"] = copy.deepcopy(value)
            self.save()
