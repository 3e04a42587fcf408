"""The binding's version, read by the build without importing the package."""

__version__ = "1.0.0"
