"""What the checking scripts share about JSON schemas: a document's errors under its schema
(Debian's python3-jsonschema, with the draft the schema names), and mutated documents the schema
must refuse.

A script beside this folder's subfolders imports it after putting this folder on sys.path.
"""
import copy

import jsonschema

# A mutation's value that removes the member instead of setting it.
DELETE = object()


def errors(value, schema):
    """Every error of `value` under `schema`, as "path: message"; none for a valid document."""
    validator = jsonschema.validators.validator_for(schema)
    validator.check_schema(schema)
    return [f"{'/'.join(map(str, e.absolute_path)) or '$'}: {e.message}"
            for e in validator(schema).iter_errors(value)]


def has_path(doc, path):
    """True when the member `path` names could be set in `doc`: every member above it is there."""
    target = doc
    for key in path[:-1]:
        try:
            target = target[key]
        except (KeyError, IndexError, TypeError):
            return False
        if target is None:
            return False
    return isinstance(target, (dict, list))


def mutated(doc, path, value):
    """A copy of `doc` with the member at `path` set to `value` (or removed: DELETE)."""
    copied = copy.deepcopy(doc)
    target = copied
    for key in path[:-1]:
        target = target[key]
    if value is DELETE:
        del target[path[-1]]
    else:
        target[path[-1]] = value
    return copied


def accepted_mutations(doc, schema, mutations, skip_missing=False):
    """The mutations (what, path, value) that the schema accepts, and how many were tried; with
    `skip_missing` a mutation whose path `doc` does not have is not tried."""
    accepted, tried = [], 0
    for what, path, value in mutations:
        if skip_missing and not has_path(doc, path):
            continue
        tried += 1
        if not errors(mutated(doc, path, value), schema):
            accepted.append(what)
    return accepted, tried
