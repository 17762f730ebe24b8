class Refused(Exception):
    pass


raise Refused("not today")
