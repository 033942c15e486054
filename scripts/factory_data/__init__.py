"""Generators of the instrument's factory data; see scripts/make-factory-data."""
