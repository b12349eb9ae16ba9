import multiprocessing
import threading
from collections.abc import Callable, Iterable, Mapping
from typing import Any

from _typeshed import StrPath
from flask import Flask

def _run_container_worker(
    container_name: str,
    kestro_instance: Kestro,
    args: tuple[Any, ...],
    kwargs: dict[str, Any],
    use_vars: bool,
    isolated: bool,
    result_queue: multiprocessing.Queue[tuple[str, Any]],
) -> None: ...

class ParallelTask:
    """A stored container, running in a child process from the moment this is created."""

    container_name: str
    args: tuple[Any, ...]
    kwargs: dict[str, Any]
    use_vars: bool
    isolated: bool
    result_queue: multiprocessing.Queue[tuple[str, Any]]
    process: multiprocessing.Process

    def __init__(
        self,
        container_name: str,
        kestro_instance: Kestro,
        args: tuple[Any, ...] | None = None,
        kwargs: dict[str, Any] | None = None,
        use_vars: bool = True,
        isolated: bool = False,
    ) -> None: ...
    def kill(self) -> bool: ...
    def is_finished(self) -> bool: ...
    def get_result(self, timeout: float | None = None) -> Any:
        """The result, or None if there is none yet. Without a timeout this does not wait."""
    def wait_for_completion(self, timeout: float | None = None) -> bool: ...
    @property
    def is_alive(self) -> bool: ...

def extens(code: str) -> str:
    """Replace every $extens('filename') directive with the lines of that file."""

class APIController:
    base_url: str

    def __init__(self, url: str) -> None: ...
    def run(
        self,
        method_name: str,
        method_type: str = "POST",
        params: dict[str, Any] | None = None,
        data: bytes | None = None,
        file_path: StrPath | None = None,
        headers: dict[str, str] | None = None,
        json_key: str | None = None,
        verify: bool = True,
        timeout: float = 3600,
    ) -> Any:
        """Return the response, or with json_key its JSON value ("all") or one member of that."""

class Service:
    app: Flask
    port: str
    host: str

    def __init__(self, port: str = "9000", host: str = "0.0.0.0") -> None: ...
    def add_method(
        self, func: Callable[..., Any], route: str, methods: Iterable[str] = ("POST", "GET")
    ) -> None: ...
    def run(self) -> None: ...

class Kestro:
    """The client of one device. A working directory registers once, and keeps device.txt."""

    controller: APIController
    device_description: str
    save_directory: StrPath
    cache: bool
    logs: list[Any]
    device_name: str

    def __init__(
        self,
        url: str = ...,
        device_description: str = "",
        save_directory: StrPath | None = "containers_folder",
        cache: bool = True,
    ) -> None: ...
    def _auth(self) -> str: ...
    def send[**P](
        self, target: str = "all", wait: bool = True
    ) -> Callable[[Callable[P, Any]], Callable[P, Any]]:
        """Decorator: a call runs on a worker, and returns the result (or else the task's id)."""
    def create(
        self, container_path: StrPath | None = None, push: bool = False
    ) -> Callable[[Callable[..., Any]], Callable[..., str]]:
        """Decorator: a call stores the function as a container, and returns the file's path."""
    def container(
        self,
        *,
        func: Callable[..., Any] | None = None,
        code: str | None = None,
        container_path: StrPath | None = None,
        args: Iterable[Any] | None = None,
        kwargs: Mapping[str, Any] | None = None,
        func_name: str | None = None,
        push: bool = False,
        cspl_type: str = "fython",
    ) -> str:
        """Store a function, or raw code, as a container, and return the file's path."""
    def _container_path(self, name: StrPath) -> str: ...
    def add_to_group(self, group_name: str) -> None: ...
    def group_remove(self, group_name: str) -> None: ...
    def group_create(self, group_name: str) -> None: ...
    def add_description(
        self, container_name: str, container_description: Any, local: bool = True
    ) -> str | None: ...
    def get_descriptions(self, local: bool = True) -> dict[str, dict[str, Any]]: ...
    def get_tasks(self) -> dict[str, str]: ...
    def get_result(self, task_id: str) -> Any: ...
    def get_status(self, task_id: str) -> str | None: ...
    def upload_result(self, task_id: str, result: Any) -> str | None: ...
    def find_task(self, task_type: str = "private") -> str | None: ...
    def set_value(self, name: str, value: Any) -> str | None: ...
    def get_value(self, name: str) -> Any: ...
    def set_file(self, file_name: str, file_path: StrPath) -> str | None: ...
    def get_file(self, file_name: str, save_path: StrPath) -> None: ...
    def set_binary(self, file_name: str, data: bytes) -> str | None: ...
    def get_binary(self, file_name: str, save_path: str) -> bytes | None: ...
    def create_venv(self, container_name: str) -> str: ...
    def _get_venv_python(self, venv_path: str) -> str: ...
    def _run_in_venv(
        self,
        container_name: str,
        container_path: str,
        use_vars: bool,
        func_name: str | None = None,
        args: tuple[Any, ...] | None = None,
        kwargs: dict[str, Any] | None = None,
    ) -> Any: ...
    def push(self, pickle_file_path: StrPath) -> str | None: ...
    def get_source(
        self, container_path: StrPath | None = None, data: Mapping[str, Any] | None = None
    ) -> str: ...
    def remove_container(self, container_path: str | None = None, local: bool = True) -> bool: ...
    def get_response_format(
        self, container_path: StrPath | None = None, data: Mapping[str, Any] | None = None
    ) -> dict[str, Any] | str: ...
    def run(
        self,
        container_path: StrPath | None = None,
        use_vars: bool = False,
        func_name: str | None = None,
        data: dict[str, Any] | None = None,
        set_globals: dict[str, Any] | None = None,
        target: str | None = None,
        exec_func: Callable[[str], Any] | None = None,
        kwargs: Mapping[str, Any] | None = None,
        args: Iterable[Any] | None = None,
        wait: bool = True,
        pin: str = ...,
        isolated: bool = False,
    ) -> Any:
        """Run a container here, isolated, or on `target`. An error comes back as its text."""
    def _status_updater(self, task_id: str, delay: float, stop_event: threading.Event) -> None: ...
    def listener(
        self,
        task_type: str = "all",
        set_globals: dict[str, Any] | None = None,
        reminder: float = 1.0,
        exec_func: Callable[[str], Any] | None = None,
    ) -> None:
        """Run other devices' tasks, one at a time, until interrupted."""
    def download_container(self, container_name: str, save_path: StrPath) -> None: ...

class KestroServer:
    """The coordination server. It has no authentication, and by default serves every interface."""

    class Task:
        data: bytes
        target: str
        status: str
        results: Any
        def __init__(self, data: bytes, target: str) -> None: ...

    class Group:
        devices: set[KestroServer.Device]
        def __init__(self) -> None: ...
        def add_device(self, device: KestroServer.Device) -> None: ...
        def remove_device(self, device: KestroServer.Device) -> None: ...

    class Device:
        name: str
        description: str
        tasks: set[str]
        calculating: set[str]
        done: list[str]
        def __init__(self, name: str, description: str = "") -> None: ...

    service: Service
    storage_dir: StrPath
    values_dir: StrPath
    data_dir: StrPath
    reminder: float
    devices: dict[str, Device]
    groups: dict[str, Group]
    tasks: dict[str, Task]

    def __init__(
        self,
        *,
        port: str = "9000",
        host: str = "0.0.0.0",
        storage_dir: StrPath = "containers",
        values_dir: StrPath = "values",
        data_dir: StrPath = "data",
        reminder: float = 3,
    ) -> None: ...
    def _save_state(self) -> None: ...
    def _load_state(self) -> None: ...
    def _setup_routes(self) -> None: ...
    def run(self) -> None: ...
