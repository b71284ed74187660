"""Checks shared by the export suites."""

import threading


def assert_mutation_is_refused(scene, export, attempts=50):
    """While `export()` runs on another thread, changing the scene is refused with the borrow's
    RuntimeError (tried until one attempt lands during an export)."""
    refused = []
    for _ in range(attempts):
        done = threading.Event()

        def run():
            try:
                export()
            finally:
                done.set()

        thread = threading.Thread(target=run)
        thread.start()
        while not done.is_set():
            try:
                scene.add_path([])
            except RuntimeError as error:
                refused.append(str(error))
        thread.join()
        if refused:
            break
    assert refused and set(refused) == {"Already borrowed"}
